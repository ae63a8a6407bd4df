// Receipt layout and printing arrive with the checkout issue.
