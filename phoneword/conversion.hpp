// The phoneword dialogue: ask for a word, print the telephone number it
// dials, and repeat until the word "#" or the end of the input.
#pragma once

// Runs the dialogue on std::cin and std::cout.
void convertWords();
