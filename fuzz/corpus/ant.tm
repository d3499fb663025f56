position 160 100
direction north
table
0 0 0 1 1
0 1 0 0 3
endtable
end
