position 160 100
direction north
table
  0 0 1 1 1
  0 1 1 1 1
  1 0 0 1 0
  1 1 0 0 0
endtable
end

A two-state, two-colour turmite (a "fibonacci"-like spiral grower):
state 0 turns right and marks, state 1 goes straight and toggles.
