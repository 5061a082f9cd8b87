-- Cycles through the request paths listed one per line in the file named by the first
-- script argument (wrk ... -s paths.lua -- FILE), each thread from its own offset.
local paths = {}
local index = 0

function init(args)
  for line in io.lines(args[1]) do
    if #line > 0 then paths[#paths + 1] = line end
  end
  index = math.random(#paths)
end

function request()
  index = index % #paths + 1
  return wrk.format("GET", paths[index])
end
