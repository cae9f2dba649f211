not a script at all
