-- A counting loop of 20 million rounds on a local.
local function count(limit)
  local i = 0
  while i < limit do i = i + 1 end
  return i
end
print(count(20000000))
