position 160 100
direction north
table
  0 0 0 18 3
  0 18 0 20 1
  0 20 0 22 1
  0 22 0 24 1
  0 24 0 26 1
  0 26 0 28 1
  0 28 0 30 3
  0 30 0 31 3
  0 31 0 0 1
endtable
end

LRRRRRLLR, a nine-colour ant on the grey ramp. It fills a square
that grows around a busy core.
