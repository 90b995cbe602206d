#pragma once

// bench_est06 --engine postgres: the view command of the stock balance on the central server
// (Est06PgBench.cpp).
int runEst06OnPostgres(int movements, int rounds);
