position 160 100
direction north
table
  0 0 0 44 3
  0 44 0 40 3
  0 40 0 36 1
  0 36 0 0 1
endtable
end

LLRR, a four-colour ant: left, left, right, right over black, yellow, red and magenta.
It grows a figure with a mirror symmetry that it keeps as it grows.
