position 160 100
direction east
block 0 0 319 199 1
block 4 4 315 195 0
block 40 40 120 90 14
block 200 110 280 160 14
line 0 0 319 199 4
line 20 100 300 100 13
pixel 160 100 0
table
  0 0 0 14 1
  0 14 0 0 3
  0 1 0 1 2
  0 4 0 15 3
  0 15 0 4 1
  0 13 0 0 1
endtable
end

An ant let loose in a painted frame: a blue border that bounces it back,
yellow blocks it eats, a red diagonal and a magenta bar it redraws.
