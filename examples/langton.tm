position 160 100
direction north
table
  0 0 0 1 1
  0 1 0 0 3
endtable
end

Langton's ant: on colour 0 turn right, on colour 1 turn left, and swap the two.
After about 10,000 steps of chaos it builds a diagonal highway.
(Nothing after "end" is read.)
