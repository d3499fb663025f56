position 160 100
direction north
table
  0 0 1 9 3
  0 9 0 0 0
  1 0 0 9 0
  1 9 0 9 1
endtable
end

A DOS text file (CR LF line ends, a Ctrl-Z at the end of the text): a
two-state turmite that fills a diamond with a square spiral, until it
breaks out of it.
