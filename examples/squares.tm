position 164 100
direction north
line 152 92 168 92 40
line 152 108 168 108 40
line 152 92 152 108 40
line 168 92 168 108 40
line 144 84 176 84 42
line 144 116 176 116 42
line 144 84 144 116 42
line 176 84 176 116 42
line 136 76 184 76 44
line 136 124 184 124 44
line 136 76 136 124 44
line 184 76 184 124 44
line 128 68 192 68 46
line 128 132 192 132 46
line 128 68 128 132 46
line 192 68 192 132 46
line 120 60 200 60 48
line 120 140 200 140 48
line 120 60 120 140 48
line 200 60 200 140 48
line 112 52 208 52 50
line 112 148 208 148 50
line 112 52 112 148 50
line 208 52 208 148 50
line 104 44 216 44 52
line 104 156 216 156 52
line 104 44 104 156 52
line 216 44 216 156 52
line 96 36 224 36 54
line 96 164 224 164 54
line 96 36 96 164 54
line 224 36 224 164 54
line 88 28 232 28 32
line 88 172 232 172 32
line 88 28 88 172 32
line 232 28 232 172 32
line 80 20 240 20 34
line 80 180 240 180 34
line 80 20 80 180 34
line 240 20 240 180 34
line 72 12 248 12 36
line 72 188 248 188 36
line 72 12 72 188 36
line 248 12 248 188 36
line 64 4 256 4 38
line 64 196 256 196 38
line 64 4 64 196 38
line 256 4 256 196 38
table
  0 40 0 42 1
  0 42 0 44 1
  0 44 0 46 1
  0 46 0 48 1
  0 48 0 50 1
  0 50 0 52 1
  0 52 0 54 1
  0 54 0 32 1
  0 32 0 34 1
  0 34 0 36 1
  0 36 0 38 1
  0 38 0 40 1
  0 0 0 8 1
  0 8 0 0 3
endtable
end

Twelve nested squares of lines in the colours of the hue wheel, and
Langton's ant on black and dark grey inside them. On a line it turns right
and moves the line's colour one step round the wheel, so it decorates the
squares from the inside out.
