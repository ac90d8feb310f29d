// copy operations
