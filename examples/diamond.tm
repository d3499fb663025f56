position 160 100
direction north
table
  0 0 1 10 0
  0 10 1 0 1
  1 0 0 10 3
  1 10 0 10 1
endtable
end

A two-state turmite that grows a striped diamond.
