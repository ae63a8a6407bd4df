// The message channel arrives with its own issue.
