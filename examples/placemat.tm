position 160 100
direction north
table
  0 0 1 0 1
  0 50 1 0 1
  1 0 0 50 0
  1 50 1 0 1
endtable
end

A woven placemat: a two-state turmite that weaves a growing square.
