// The server client arrives with the server issue.
