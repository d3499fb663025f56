position 160 100
direction north
table
  0 0 1 0 1
  0 15 1 15 1
  1 0 1 15 3
  1 15 0 15 3
endtable
end

A two-state turmite that grows a ragged snowflake.
