-- Hash tables: put 20,000 string keys, then get each of them twice.
local function work(n)
  local h = {}
  for i = 0, n - 1 do h["k" .. i] = i % 1000 end
  local s = 0
  for i = 0, n - 1 do s = s + h["k" .. i] end
  for i = n - 1, 0, -1 do s = s + h["k" .. i] end
  return s
end
print(work(20000))
