-- Allocation: one million small objects made and dropped, one live at a time.
local function work(n)
  local s = 0
  for i = 0, n - 1 do
    local o = {v = i % 1000}
    s = s + o.v
  end
  return s
end
print(work(1000000))
