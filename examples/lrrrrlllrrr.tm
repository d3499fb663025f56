position 160 100
direction north
table
  0 0 0 32 3
  0 32 0 34 1
  0 34 0 36 1
  0 36 0 39 1
  0 39 0 41 1
  0 41 0 44 3
  0 44 0 46 3
  0 46 0 48 3
  0 48 0 51 1
  0 51 0 53 1
  0 53 0 0 1
endtable
end

LRRRRLLLRRR, an eleven-colour ant on the hue wheel. It builds a
square spiral of diagonal bands that winds outwards.
