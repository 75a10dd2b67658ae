-- Float math: sine and cosine of every whole degree, 3000 turns; each turn's sum is
-- rounded, so single and double precision print the same.
local function work(turns)
  local total = 0
  local sin, cos, rad = math.sin, math.cos, math.rad
  for t = 0, turns - 1 do
    local sum = 0.0
    for d = 0, 359 do
      local s = sin(rad(d))
      local c = cos(rad(d))
      sum = sum + s * s + c * c * 0.5
    end
    total = total + math.floor(sum + 0.5)
  end
  return total
end
print(work(3000))
