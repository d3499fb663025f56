position 160 100
direction north
table
  0 0 0 48 1
  0 48 0 50 1
  0 50 0 52 3
  0 52 0 54 3
  0 54 0 32 3
  0 32 0 34 1
  0 34 0 37 3
  0 37 0 39 3
  0 39 0 41 3
  0 41 0 43 1
  0 43 0 45 1
  0 45 0 0 1
endtable
end

RRLLLRLLLRRR, a twelve-colour ant. It grows filled triangles that
shoot out of a chaotic centre.
