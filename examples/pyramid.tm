position 110 190
direction north
table
  0 0 1 0 1
  0 42 0 0 3
  1 0 1 42 3
  1 42 0 42 0
endtable
end

A stepped pyramid: a two-state turmite that lays it row by row.
