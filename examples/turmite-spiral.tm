position 160 100
direction north
table
  0 0 0 11 1
  0 11 1 0 3
  1 0 0 11 3
  1 11 1 0 1
endtable
end

A two-state, two-colour turmite that draws a square spiral, ring by
ring, each ring a little wider than the last.
