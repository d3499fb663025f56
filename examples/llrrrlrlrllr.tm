position 160 100
direction north
table
  0 0 0 40 3
  0 40 0 42 3
  0 42 0 44 1
  0 44 0 46 1
  0 46 0 48 1
  0 48 0 50 3
  0 50 0 53 1
  0 53 0 55 3
  0 55 0 33 1
  0 33 0 35 3
  0 35 0 37 3
  0 37 0 0 1
endtable
end

LLRRRLRLRLLR, a twelve-colour ant. After a chaotic start it builds a
thick, convoluted highway that runs off to the side and wraps round.
