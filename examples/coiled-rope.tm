position 160 100
direction north
table
  0 0 1 12 0
  0 12 0 12 3
  1 0 1 12 1
  1 12 0 0 0
endtable
end

Coiled rope: a two-state turmite that winds a thick rope round and round.
