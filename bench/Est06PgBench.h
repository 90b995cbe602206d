#pragma once

// bench_est06 --engine postgres: the preparation on the central server (Est06PgBench.cpp).
int runEst06OnPostgres(int movements, int rounds);
