position 100 100
direction west
table
 0 0 1 40 1
 0 40 1 48 1
 1 0 0 40 0
 1 40 1 0 3
 1 48 0 0 0
 0 48 0 40 3
endtable
end
