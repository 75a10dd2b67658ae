-- Start-up: one line of output, nothing else.
print("hello")
