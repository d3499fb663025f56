position 160 100
direction north
table
  0 0 1 13 3
  0 13 1 13 1
  1 0 0 13 0
  1 13 1 0 0
endtable
end

Nested cabinets: a two-state turmite that builds boxes inside boxes.
