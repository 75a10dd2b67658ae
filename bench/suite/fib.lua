-- Recursive calls: fib(15) 1500 times.
local function fib(k)
  if k < 2 then return k end
  return fib(k - 1) + fib(k - 2)
end
local s = 0
for r = 1, 1500 do s = s + fib(15) end
print(s)
