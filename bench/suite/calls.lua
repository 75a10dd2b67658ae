-- Method calls on another object: 10 million calls with an argument and a result.
local Calls = {}
Calls.__index = Calls
function Calls.new() return setmetatable({step = 1}, Calls) end
function Calls:advance(v) return v + self.step end
local function drive(o, n)
  local x = 0
  for i = 0, n - 1 do x = o:advance(x) end
  return x
end
print(drive(Calls.new(), 10000000))
