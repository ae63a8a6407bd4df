// Payment and ledger arrive with the checkout issue.
