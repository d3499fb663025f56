position 160 100
direction north
block 0 0 319 7 32
block 0 8 319 15 33
block 0 16 319 23 34
block 0 24 319 31 35
block 0 32 319 39 36
block 0 40 319 47 37
block 0 48 319 55 38
block 0 56 319 63 39
block 0 64 319 71 40
block 0 72 319 79 41
block 0 80 319 87 42
block 0 88 319 95 43
block 0 96 319 103 44
block 0 104 319 111 45
block 0 112 319 119 46
block 0 120 319 127 47
block 0 128 319 135 48
block 0 136 319 143 49
block 0 144 319 151 50
block 0 152 319 159 51
block 0 160 319 167 52
block 0 168 319 175 53
block 0 176 319 183 54
block 0 184 319 191 55
block 0 192 319 199 32
table
  0 32 0 0 3
  0 33 0 0 3
  0 34 0 0 3
  0 35 0 0 3
  0 36 0 0 3
  0 37 0 0 3
  0 38 0 0 3
  0 39 0 0 3
  0 40 0 0 3
  0 41 0 0 3
  0 42 0 0 3
  0 43 0 0 3
  0 44 0 0 3
  0 45 0 0 3
  0 46 0 0 3
  0 47 0 0 3
  0 48 0 0 3
  0 49 0 0 3
  0 50 0 0 3
  0 51 0 0 3
  0 52 0 0 3
  0 53 0 0 3
  0 54 0 0 3
  0 55 0 0 3
  0 0 0 15 1
  0 15 0 0 3
endtable
end

Langton's ant let loose on rainbow bands. On a band colour it turns left
and eats it; on black it turns right and leaves white; on white it turns left
and leaves black.
