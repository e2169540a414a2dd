// The expression value model.
#pragma once

#include <orvex/expression/address.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/expression/carray.hpp>
#include <orvex/expression/expression.hpp>
#include <orvex/expression/formula.hpp>
#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/expression/xpr.hpp>
#include <orvex/runtime/mem_manager.hpp>
