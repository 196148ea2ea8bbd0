// The report shared by every array instance when its storage cannot grow.
#include <Kw/array>

#include <iostream>

void KwArrayAllocationFailed(int count, int elementSize)
{
    // The total is reported as the 32-bit value the request was made from.
    int total = static_cast<int>(static_cast<long long>(count) * elementSize);
    std::cerr << "\n"
              << "Unable to allocate memory!\n"
              << "Attempted to allocate " << count << " elements, total size: " << total << ".\n"
              << "\n";
    abort();
}
