position 160 100
direction north
table
  0 0 0 9  1
  0 9 0 10 3
  0 10 0 12 3
  0 12 0 0 1
endtable
end

A four-colour ant, RLLR: colours 0, 9, 10, 12 in a cycle, turning
right, left, left, right. It grows a symmetric, slowly expanding figure.
