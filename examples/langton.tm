position 160 100
direction north
table
  0 0 0 15 1
  0 15 0 0 3
endtable
end

Langton's ant: on colour 0 (black) turn right, on colour 15 (white) turn left, and swap the two.
After about 10,000 steps of chaos it builds a diagonal highway.
(Nothing after "end" is read.)
