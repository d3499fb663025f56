position 5 6
state 3
end
 junk