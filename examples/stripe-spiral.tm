position 160 100
direction north
table
  0 0 1 0 1
  0 2 0 0 3
  1 0 1 2 3
  1 2 0 0 1
endtable
end

A two-state turmite that draws a spiral filled with stripes.
