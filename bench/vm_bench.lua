-- The interpreter benchmarks written the same way in Lua: each prints the CPU seconds
-- its workload took. Usage: lua5.4 vm_bench.lua NAME N
local name, n = arg[1], tonumber(arg[2])

local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({x = 0, y = 0}, Counter) end

-- A counting loop in a method, with a local.
function Counter:count(limit)
  local i = 0
  while i < limit do i = i + 1 end
  return i
end

-- Recursive method calls.
function Counter:fib(k)
  if k < 2 then return k end
  return self:fib(k - 1) + self:fib(k - 2)
end

-- A field of the receiver.
function Counter:bumpSelf(limit)
  local i = 0
  while i < limit do
    self.x = self.x + 1
    i = i + 1
  end
end

-- A field of another object.
function Counter:bumpOther(limit, other)
  local i = 0
  while i < limit do
    other.y = other.y + 1
    i = i + 1
  end
end

-- A new short string each round.
function Counter:concat(limit)
  local i = 0
  local s
  while i < limit do
    s = "item" .. i
    i = i + 1
  end
  return s
end

local c, other = Counter.new(), Counter.new()
local t0 = os.clock()
if name == "count" then c:count(n)
elseif name == "fib" then c:fib(n)
elseif name == "self" then c:bumpSelf(n)
elseif name == "other" then c:bumpOther(n, other)
elseif name == "concat" then c:concat(n)
else error("unknown benchmark " .. tostring(name)) end
print(string.format("%.9f", os.clock() - t0))
