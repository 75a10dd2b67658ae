-- Field reads and writes: 5 million rounds, each updating a field of this and one of
-- another object.
local Fields = {}
Fields.__index = Fields
function Fields.new() return setmetatable({x = 0, y = 0}, Fields) end
function Fields:bump(other, n)
  for i = 0, n - 1 do
    self.x = self.x + 1
    other.y = other.y + 2
  end
end
local a, b = Fields.new(), Fields.new()
a:bump(b, 5000000)
print(a.x .. " " .. b.y)
