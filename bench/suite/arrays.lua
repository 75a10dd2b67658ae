-- Arrays: push one million numbers, read them back by index, then iterate.
local function work(n)
  local a = {}
  for i = 0, n - 1 do a[#a + 1] = i % 1000 end
  local s = 0
  for i = 1, n do s = s + a[i] end
  for _, e in ipairs(a) do s = s + e end
  return s
end
print(work(1000000))
