-- String building and splitting: 10000 lines of 100 comma-separated words, each built
-- by concatenation and split again.
local function build(rounds)
  local total = 0
  for r = 0, rounds - 1 do
    local line = "w" .. r
    for k = 1, 99 do line = line .. ",w" .. k end
    local parts = {}
    for p in string.gmatch(line, "[^,]*") do parts[#parts + 1] = p end
    total = total + #parts + #line
  end
  return total
end
print(build(10000))
