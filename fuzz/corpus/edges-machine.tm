position -5 32767
state 70
direction west
table
 0 0 5 300 -1
 05 1 0 256 32767
 63 63 64 1 2
endtable
pixel 330 -5 4
end
