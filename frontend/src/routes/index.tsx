import { createFileRoute } from '@tanstack/react-router';
import { DMRoomsPage } from '../rooms/DMRoomsPage';

export const Route = createFileRoute('/')({ component: DMRoomsPage });
