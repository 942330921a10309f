/*
 * A small laboratory job through the Orlix C APIs, on the simulated set-up
 * of config/sim_lab: open and start the configuration, then run the steps
 * below one after the other, printing the pump's state after each, and stop
 * and close. The pressure sensor is read before and after dosing, and the
 * stirrer output switched on and off. The program exits with 0 only when
 * every step succeeded.
 *
 *     pump_demo [configuration folder]      (default: config/sim_lab)
 *
 * A step is a function in the table `steps`; add one there to extend the job.
 */
#define _POSIX_C_SOURCE 200809L

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"

#include <stdio.h>
#include <time.h>

/* What the steps share. */
struct job {
    dev_hdl pump;
    dev_hdl pressure; /* analog input "Pressure" */
    dev_hdl stirrer;  /* digital output "Stirrer" */
    struct timespec start;
};

/* Seconds since the job started. */
static double seconds(const struct job* job)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - job->start.tv_sec) + (now.tv_nsec - job->start.tv_nsec) / 1e9;
}

/* 0 for a result of 0 or more; otherwise prints what failed and returns -1. */
static int check(const char* call, long result)
{
    char text[256] = {0};
    if (result >= 0)
        return 0;
    OXB_GetExtendedLastErrorString(text, sizeof text - 1);
    fprintf(stderr, "%s failed with %ld: %s\n", call, result, text);
    return -1;
}

/* Polls until the pump stands, for at most limit_s seconds. */
static int wait_while_pumping(const struct job* job, double limit_s)
{
    const struct timespec poll = {0, 50 * 1000 * 1000};
    const double until = seconds(job) + limit_s;
    long pumping;
    while ((pumping = OXP_IsPumping(job->pump)) == 1) {
        if (seconds(job) > until) {
            fprintf(stderr, "the pump did not finish within %.0f s\n", limit_s);
            return -1;
        }
        nanosleep(&poll, NULL);
    }
    return check("OXP_IsPumping", pumping);
}

static int enable_pump(struct job* job)
{
    return check("OXP_Enable", OXP_Enable(job->pump));
}

/* Millilitres and millilitres per second for every volume and flow below. */
static int set_units(struct job* job)
{
    if (check("OXP_SetVolumeUnit", OXP_SetVolumeUnit(job->pump, -3, 68)) != 0)
        return -1;
    return check("OXP_SetFlowUnit", OXP_SetFlowUnit(job->pump, -3, 68, 1));
}

static int empty_syringe(struct job* job)
{
    if (check("OXP_SetFillLevel", OXP_SetFillLevel(job->pump, 0.0, 0.5)) != 0)
        return -1;
    return wait_while_pumping(job, 10.0);
}

static int aspirate(struct job* job)
{
    if (check("OXP_Aspirate", OXP_Aspirate(job->pump, 0.5, 0.5)) != 0)
        return -1;
    return wait_while_pumping(job, 10.0);
}

static int dispense(struct job* job)
{
    if (check("OXP_Dispense", OXP_Dispense(job->pump, 0.5, 0.5)) != 0)
        return -1;
    return wait_while_pumping(job, 10.0);
}

static int read_pressure(struct job* job)
{
    double bar = 0.0;
    if (check("OXAIO_ReadInput", OXAIO_ReadInput(job->pressure, &bar)) != 0)
        return -1;
    printf("%5.1f s  pressure %.3f bar\n", seconds(job), bar);
    return 0;
}

/* Switches the stirrer and prints the state the output reports. */
static int switch_stirrer(struct job* job, int on)
{
    long state;
    if (check("OXDIO_WriteOn", OXDIO_WriteOn(job->stirrer, on)) != 0)
        return -1;
    state = OXDIO_IsOutputOn(job->stirrer);
    if (check("OXDIO_IsOutputOn", state) != 0)
        return -1;
    printf("%5.1f s  stirrer %s\n", seconds(job), state == 1 ? "on" : "off");
    if (state != (on ? 1 : 0)) {
        fprintf(stderr, "the stirrer output did not follow\n");
        return -1;
    }
    return 0;
}

static int stirrer_on(struct job* job)
{
    return switch_stirrer(job, 1);
}

static int stirrer_off(struct job* job)
{
    return switch_stirrer(job, 0);
}

static const struct step {
    const char* name;
    int (*run)(struct job* job);
} steps[] = {
    {"enable the pump", enable_pump},
    {"choose ml and ml/s", set_units},
    {"read the pressure", read_pressure},
    {"empty the syringe", empty_syringe},
    {"aspirate 0.5 ml", aspirate},
    {"dispense 0.5 ml", dispense},
    {"read the pressure", read_pressure},
    {"switch the stirrer on", stirrer_on},
    {"switch the stirrer off", stirrer_off},
};

/* One line per step: time, step, pump, fill level and dosed volume. */
static int show(const struct job* job, const char* step)
{
    char name[64] = {0};
    double level = 0.0, dosed = 0.0;
    if (check("OXP_GetPumpName", OXP_GetPumpName(job->pump, name, sizeof name - 1)) != 0
        || check("OXP_GetFillLevel", OXP_GetFillLevel(job->pump, &level)) != 0
        || check("OXP_GetDosedVolume", OXP_GetDosedVolume(job->pump, &dosed)) != 0)
        return -1;
    printf("%5.1f s  %-24s %s: fill level %.3f ml, dosed %.3f ml\n", seconds(job), step, name,
           level, dosed);
    return 0;
}

int main(int argc, char** argv)
{
    const char* folder = argc > 1 ? argv[1] : "config/sim_lab";
    struct job job = {0, 0, 0, {0, 0}};
    size_t i;
    int failed = 0;

    clock_gettime(CLOCK_MONOTONIC, &job.start);
    if (check("OXB_Open", OXB_Open(folder, NULL)) != 0)
        return 1;
    if (check("OXB_Start", OXB_Start()) != 0
        || check("OXP_LookupPumpByName", OXP_LookupPumpByName("LabPump", &job.pump)) != 0
        || check("OXAIO_LookupInChanByName", OXAIO_LookupInChanByName("Pressure", &job.pressure)) != 0
        || check("OXDIO_LookupOutChanByName", OXDIO_LookupOutChanByName("Stirrer", &job.stirrer)) != 0)
        failed = 1;
    printf("%5.1f s  configuration %s started\n", seconds(&job), folder);

    for (i = 0; !failed && i < sizeof steps / sizeof steps[0]; ++i) {
        if (steps[i].run(&job) != 0 || show(&job, steps[i].name) != 0) {
            fprintf(stderr, "step \"%s\" failed\n", steps[i].name);
            failed = 1;
        }
    }

    if (job.pump != 0 && check("OXP_StopPumping", OXP_StopPumping(job.pump)) != 0)
        failed = 1;
    if (check("OXB_Stop", OXB_Stop()) != 0 || check("OXB_Close", OXB_Close()) != 0)
        failed = 1;
    printf("%5.1f s  %s\n", seconds(&job), failed ? "job failed" : "job done");
    return failed;
}
