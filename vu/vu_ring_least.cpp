// vu1_interpreted_calls lives with the VU1 dispatch (vu_registry.cpp).
