position 160 100
direction north
table
  0 0 1 14 3
  0 14 1 14 3
  1 0 1 14 1
  1 14 0 0 0
endtable
end

The Fibonacci turmite: two states, two colours. It draws a golden
rectangle, squares whose sides grow as the Fibonacci numbers.
