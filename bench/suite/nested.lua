-- Nested loops with integer arithmetic: 5000 x 5000 rounds.
local function nested(n)
  local s = 0
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      s = (s + i * j) % 1000003
    end
  end
  return s
end
print(nested(5000))
